# Writes a manual page with the project's version in its title line, so that the page
# shows the version the programs show:
#   cmake -DSOURCE=man/vorncom.1 -DOUTPUT=vorncom.1 -DVERSION=0.11Beta -P man_page.cmake
file(READ ${SOURCE} page)
string(REGEX REPLACE "(\n|^)(\\.TH [^\n]*)\"vorn [^\"\n]*\"" "\\1\\2\"vorn ${VERSION}\""
  page "${page}")
file(WRITE ${OUTPUT} "${page}")
