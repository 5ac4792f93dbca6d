mkdir in.src
