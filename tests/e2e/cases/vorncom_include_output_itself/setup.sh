ln -s out.ans alias.ans
