// The player's own folder for the table, from the environment's values.
#include "app/table_place.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

struct FolderCase {
  const char* xdgDataHome;  // null: unset
  const char* home;
  std::string folder;
};

// Names the case in CTest's list the same way on every build.
void PrintTo(const FolderCase& c, std::ostream* os) {
  auto value = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("unset"); };
  *os << "XDG_DATA_HOME " << value(c.xdgDataHome) << ", HOME " << value(c.home);
}

class DataFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolders, FollowTheBaseDirectoryRules) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(DataFolder(c.xdgDataHome, c.home), c.folder)
      << "XDG_DATA_HOME=" << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DataFolders,
    testing::Values(FolderCase{nullptr, "/home/ann", "/home/ann/.local/share/blackjack"},
                    FolderCase{"/data/ann", "/home/ann", "/data/ann/blackjack"},
                    FolderCase{"/data/ann/", "/home/ann", "/data/ann/blackjack"},
                    FolderCase{"/data", nullptr, "/data/blackjack"},
                    FolderCase{"", "/home/ann", "/home/ann/.local/share/blackjack"},
                    FolderCase{"data", "/home/ann", "/home/ann/.local/share/blackjack"},  // relative: ignored
                    FolderCase{nullptr, "/", "/.local/share/blackjack"},
                    FolderCase{nullptr, "/home/ann/", "/home/ann/.local/share/blackjack"},
                    FolderCase{nullptr, nullptr, ""}, FolderCase{nullptr, "", ""}, FolderCase{"data", "ann", ""}));

}  // namespace
}  // namespace host
