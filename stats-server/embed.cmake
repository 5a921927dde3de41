# cmake -DINPUT=page.html -DOUTPUT=page.cpp -P embed.cmake
# Writes stats::dashboardPage() returning the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Made from dashboard.html at build time; do not edit.\n"
  "#include \"stats-server/Dashboard.h\"\n\n"
  "namespace {\nconst unsigned char kPage[] = {\n${bytes}\n};\n}  // namespace\n\n"
  "std::string stats::dashboardPage() { return std::string(reinterpret_cast<const char*>(kPage), sizeof kPage); }\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
