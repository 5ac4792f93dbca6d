ln -s in.ans link.src
