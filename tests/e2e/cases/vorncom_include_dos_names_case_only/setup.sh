# Two entries that differ only in letter case, neither of them the name as written: a
# DOS name cannot choose between them. A system that ignores case (Windows) could not
# hold both, so the case has no files/ folder for the Windows comparison to use.
mkdir parts
printf 'Two[INCLUDE parts\\menu.src] entries, [INCLUDE parts\\HEADER.src] one\r\n' > in.src
printf 'mixed\r\n' > parts/Menu.src
printf 'upper\r\n' > parts/MENU.SRC
printf 'header\r\n' > parts/header.SRC
