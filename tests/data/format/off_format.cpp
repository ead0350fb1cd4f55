// Off .clang-format: two spaces, the brace on the same line.
int sum(int a,int b) {
  return a+b;
}
