mkdir out.ans
