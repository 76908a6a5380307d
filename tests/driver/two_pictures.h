// What the robustness tests share: a folder of two pictures and the crops
// either may give, and the check that every output file present is one whole
// crop of one picture and no temporary file looks like an output.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "sample/sample_picture.h"
#include "test_support.h"

inline constexpr int rounds = 20;

// True when name matches the shell pattern tst_*_*.pmt.
inline bool looks_like_output(const std::string& name)
{
    const std::string head = "tst_", tail = ".pmt";
    return name.size() >= head.size() + 1 + tail.size() && name.rfind(head, 0) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
           name.find('_', head.size()) < name.size() - tail.size();
}

struct two_pictures {
    std::map<std::string, bytes> plain, inverted;  // crop files by name
    two_pictures()
    {
        for (const scheduled_crop& c : schedule()) {
            plain[c.name] = sample_crop(c.m, c.k);
            inverted[c.name] = sample_crop(c.m, c.k, true);
        }
    }
};

// Checks every entry of dir: a picture (or a victim of a link), a whole crop
// of either picture, or, when temporaries are allowed, a leftover that cannot
// be taken for an output.
inline void expect_only_whole_crops(const std::string& dir, const two_pictures& crops,
                                    bool temporaries_allowed)
{
    for (const std::string& name : list_dir(dir)) {
        if (name == "a.DJP" || name == "b.DJP" || name == "victim")
            continue;
        if (looks_like_output(name)) {
            ASSERT_TRUE(crops.plain.count(name)) << name;
            const bytes file = read_file(dir + "/" + name);
            EXPECT_TRUE(file == crops.plain.at(name) || file == crops.inverted.at(name))
                << name << " is not a whole crop of either picture (" << file.size() << " bytes)";
            continue;
        }
        EXPECT_TRUE(temporaries_allowed) << "left behind: " << name;
        EXPECT_EQ(name.rfind(".plorvane-", 0), 0u) << name;
    }
}

// A folder holding two pictures, a.DJP and b.DJP (the sample inverted), and the
// crops that either may give.
class Robustness : public testing::Test {
  protected:
    const two_pictures crops;
    scratch_dir dir;
    void SetUp() override
    {
        write_file(dir / "a.DJP", sample_djp());
        write_file(dir / "b.DJP", inverted_sample_djp());
    }
};
