mkdir dir.ans
