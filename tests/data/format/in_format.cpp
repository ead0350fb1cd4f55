// In the style of .clang-format.
int sum(int a, int b)
{
    return a + b;
}
