#pragma once

// The pictures of a run at several densities, read back from the folder its children pictured
// into, for the one HTML report writer: each record's pictures given the PNG bytes (and size)
// of the files they name.

#include "platform/testing/OutcomeRecord.h"

#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace TextTestRunner {

// Reads the files a picture names from one folder. A picture that cannot be read (gone, not a
// regular file, not a PNG) shows as no picture, with one sentence saying why.
class TPictureFiles {
public:
    explicit TPictureFiles(std::string folder)
        : folder_(std::move(folder)) {}

    // Fills the picture's Png, OverlayPng and DiffPng (and its size) from its files.
    void Read(TestFramework::TPictureRecord& picture);
    // One sentence per file that could not be read, in the order they were read, safe to
    // show on a terminal.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    std::string Png(const std::string& name, int* width = nullptr, int* height = nullptr);

    std::string folder_;
    std::vector<std::string> problems_;
};

// Every picture of every test of `runs`, read from `picturesFolder`; each that cannot be read
// is one sentence on `err`.
void ReadDensityPictures(std::span<TestFramework::TRunRecord> runs,
                         const std::string& picturesFolder, std::ostream& err);

} // namespace TextTestRunner
