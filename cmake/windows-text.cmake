# A UTF-8 text from the tree as Windows' own tools read it: the UTF-8 mark
# first and CRLF line ends. cmake -DIN=... -DOUT=... -P windows-text.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 mark)
file(WRITE ${OUT} "${mark}${text}")
