# Writes a GResource manifest listing every file of the built front end.
file(GLOB_RECURSE files RELATIVE ${DIST_DIR} ${DIST_DIR}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/io/notewick/Notewick/dist\">\n")
foreach(file IN LISTS files)
  string(APPEND xml "    <file>${file}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${OUTPUT} ${xml})
