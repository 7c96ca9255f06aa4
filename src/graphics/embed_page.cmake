# Writes OUTPUT, a C++ file that holds the page's files (HTML, CSS, JS) as
# the program's own bytes, so that the program alone serves them:
#   cmake -DHTML=... -DCSS=... -DJS=... -DOUTPUT=... -P embed_page.cmake
function(embed_bytes path name out)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  # One line of 16 bytes at a time, for a compiler's and a reader's sake.
  string(REGEX REPLACE "(('[^']+',){16})" "\\1\n    " bytes "${bytes}")
  set(${out} "constexpr char ${name}[${size} + 1] = {\n    ${bytes}'\\0'};\n"
      PARENT_SCOPE)
endfunction()

embed_bytes(${HTML} kHtml html)
embed_bytes(${CSS} kCss css)
embed_bytes(${JS} kJs js)
file(WRITE ${OUTPUT}.tmp
  "// Made by embed_page.cmake from src/graphics/page/; not to be edited.\n"
  "#include \"page_files.h\"\n\nnamespace {\n\n${html}\n${css}\n${js}\n"
  "}  // namespace\n\n"
  "PageTexts builtInPage() {\n"
  "  return {{kHtml, sizeof kHtml - 1}, {kCss, sizeof kCss - 1},\n"
  "          {kJs, sizeof kJs - 1}};\n}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
