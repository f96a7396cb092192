#include "shell/pages/UserNotices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The notice of files a stop left partly overwritten says where the log that names them lies,
// the path shown as a person reads it.
TEST(UserNoticesTest, PartlyOverwrittenNoticeNamesTheLogFile)
{
    const struct {
        int count;
        std::string logFile;
        const char* title;
        const char* subTitle;
    } cases[] = {
        {1, "/home/u/.local/share/Korvex3.log", "1 file partly overwritten",
         "The log file /home/u/.local/share/Korvex3.log names it."},
        {3, "/home/u/logs %s/Korvex3.log", "3 files partly overwritten",
         "The log file /home/u/logs %s/Korvex3.log names them."},
        {2, "/tmp/line\nbreak.log", "2 files partly overwritten", "The log file /tmp/line\\nbreak.log names them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logFile);
        const auto notice = PartlyOverwrittenNotice(c.count, c.logFile);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->Title, c.title);
        EXPECT_EQ(notice->SubTitle, c.subTitle);
    }
    EXPECT_FALSE(PartlyOverwrittenNotice(0, "/x.log").has_value());
}

} // namespace
