/* A converter as a user's harness runs one, for bench/run's file route: reads
 * a PMT file whole and writes it out again. Usage: copy_pmt IN OUT */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in)
        return 1;
    static unsigned char data[1 << 20];
    const size_t n = fread(data, 1, sizeof data, in);
    fclose(in);
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(data, 1, n, out) != n || fclose(out) != 0)
        return 1;
    return 0;
}
