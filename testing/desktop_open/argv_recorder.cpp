// argv_recorder FILE ARGS...: writes ARGS to FILE, one per line, so that a
// test sees exactly which arguments a program was started with. The file
// appears whole (written beside it, then renamed).
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string target = argv[1];
    const std::string partial = target + ".partial";
    std::FILE *file = std::fopen(partial.c_str(), "w");
    if (!file)
        return 1;
    for (int i = 2; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    if (std::fclose(file) != 0)
        return 1;
    return std::rename(partial.c_str(), target.c_str()) == 0 ? 0 : 1;
}
