#pragma once

// The pictures of a run at several densities, read back from the folder its children pictured
// into, for the one HTML report writer: each record's pictures given the PNG bytes (and size)
// of the files they name.

#include "platform/testing/OutcomeRecord.h"

#include <ostream>
#include <span>
#include <string>

namespace TextTestRunner {

// Reads the files a picture names from one folder. A picture that cannot be read (gone, not a
// regular file, not a PNG) is one sentence on `err` and shows as no picture.
class TPictureFiles {
public:
    TPictureFiles(const std::string& folder, std::ostream& err)
        : folder_(folder)
        , err_(err) {}

    // Fills the picture's Png, OverlayPng and DiffPng (and its size) from its files.
    void Read(TestFramework::TPictureRecord& picture);

private:
    std::string Png(const std::string& name, int* width = nullptr, int* height = nullptr);

    const std::string& folder_;
    std::ostream& err_;
};

// Every picture of every test of `runs`, read from `picturesFolder`.
void ReadDensityPictures(std::span<TestFramework::TRunRecord> runs,
                         const std::string& picturesFolder, std::ostream& err);

} // namespace TextTestRunner
