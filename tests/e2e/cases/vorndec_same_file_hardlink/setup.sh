mkdir sub && ln in.ans sub/hard.src
