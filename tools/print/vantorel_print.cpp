// vantorel-print -print-to NAME -print-settings fit,noscale -silent FILE
// Hands FILE to the CUPS queue NAME at 100 % scale.
#include <cstdio>

int main()
{
    std::fputs("vantorel-print: not built yet\n", stderr);
    return 2;
}
