printf 'short\r\n' > line.ans; head -c 10485760 /dev/zero | tr '\0' 'y' >> line.ans
