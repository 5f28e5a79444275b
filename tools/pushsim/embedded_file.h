#pragma once
// Files of this folder built into pushsim (see embed_files.cmake), so the
// program serves them wherever it runs from.

#include <cstddef>
#include <string_view>

namespace pushsim {

struct EmbeddedFile {
    std::string_view name;  // the path below tools/pushsim
    std::string_view bytes;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace pushsim
