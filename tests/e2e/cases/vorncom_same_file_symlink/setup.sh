ln -s in.src link.ans
