// plorvane: turns one 640 x 400 DJP picture into 64 PMT crops in the current
// directory. Prints nothing on success; exit status 1 for a bad command line, an
// unusable input file, or any crop that could not be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/picture_formats.h"
#include "crop_schedule.h"
#include "file_names.h"
#include "imagefiles/djp_reader.h"
#include "imagefiles/image_store.h"
#include "imagefiles/output_stream.h"
#include "system/files.h"
#include "system/interrupts.h"

namespace {

// The completed input name. A longer path is one that no system call takes
// (PATH_MAX on Linux), so it gets the message of a file that cannot be opened.
char name[max_path_length + sizeof ".DJP"];

[[noreturn]] void show_usage()
{
    std::puts("usage> plorvane filename[.djp]\n");  // puts adds the empty line
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        show_usage();

    // Only the first argument that starts with '-' counts, wherever it stands,
    // and it is judged before any file is touched. No option is accepted.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            continue;
        const char option = argv[i][1];
        if (option == '\0' || option == '?')
            show_usage();
        std::printf("Incorrect command line option : %s\n", argv[i]);
        return 1;
    }

    // Further file names are ignored.
    if (std::strlen(argv[1]) >= sizeof name - (sizeof ".DJP" - 1)) {
        std::fputs(djp_message(DJP_OPEN_FAILED), stdout);
        return 1;
    }
    std::strcpy(name, argv[1]);
    add_default_extension(name, "DJP");

    clear_image();
    load_djp(name);
    remove_output_on_interrupt();
    // A file-size limit fails the file that passes it, as a full disk does; the
    // crops that fit are still written.
    fail_writes_past_file_size_limit();
    // Every crop in schedule order, going on past any failure, each failed
    // file said as it fails.
    const file_id input = id_of_file(name);
    int status = 0;
    for (int i = 0; i < crop_count; ++i) {
        const crop_name output = name_of_crop("tst", crop_at(i));
        if (const pmt_status written = write_crop_file(output, crop_at(i), input);
            written != PMT_OK) {
            std::printf("%s : %s\n", pmt_message(written), output.text);
            status = 1;
        }
    }
    // Nothing is left to remove: an interrupt now would only race the exit.
    stop_catching_interrupts();
    return status;
}
