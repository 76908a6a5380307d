// Folder names as shells complete them, with a separator at the end (and on
// Windows a backslash, ".\", or a drive's full path): every companion that
// takes a folder takes them, and names the files in it with the separator the
// user wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "on_this_system.h"
#include "sample/sample_picture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> folder_forms()
{
    std::vector<std::string> forms = {"set/", "./set/"};
    if (on_windows)
        forms.insert(forms.end(), {"set\\", ".\\set\\", ".\\set"});
    return forms;
}

TEST(FolderPaths, ATrailingSeparatorNamesTheFolder)
{
    scratch_dir dir;
    fs::create_directory(dir / "set");
    fs::create_directory(dir / "mine");
    write_file(dir / "sample.DJP", sample_djp());
    std::vector<std::string> forms = folder_forms();
    if (on_windows)
        forms.push_back(fs::absolute(fs::path(dir.path) / "set").string() + "\\");
    for (const std::string& set : forms) {
        SCOPED_TRACE(set);
        for (const auto& entry : fs::directory_iterator(dir / "set"))
            fs::remove(entry.path());
        const run_result made = run_program(
            PMTCROPS_BINARY,
            {"--left", "0-1", "--right", "0", "--directory", set, "--manifest", "-", "sample.DJP"},
            dir.path);
        EXPECT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(list_dir(dir / "set"), (std::vector<std::string>{"tst_0_0.pmt", "tst_1_0.pmt"}));
        write_file(dir / "mine/tst_0_0.pmt", read_file(dir / "set/tst_0_0.pmt"));
        const run_result compared = run_program(PMTCMP_BINARY, {"--json", set, "mine"}, dir.path);
        EXPECT_EQ(compared.status, 1) << compared.err;  // tst_1_0 is missing
        // The path as given, joined with its own separator: no other.
        const char separator = set.back() == '\\' || set.back() == '/' ? '\0'
                               : set.find('\\') != std::string::npos   ? '\\'
                                                                       : '/';
        std::string path = set + (separator ? std::string(1, separator) : "") + "tst_0_0.pmt";
        std::string escaped;
        for (const char ch : path)
            escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        EXPECT_NE(compared.out.find("{\"expected\":\"" + escaped + "\""), std::string::npos)
            << compared.out;
    }
}

}  // namespace
