// Widths around and far beyond the converters' digit buffer, into large and small
// destinations. Also built with AddressSanitizer, which catches a write past a buffer
// that a plain build may survive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/zevprintf.h"
#include "tests/runtime/logcapture.h"

namespace {

// A destination of exactly size bytes on the heap, so that the sanitizer sees its end.
struct Dest {
    explicit Dest(int size) : buf(static_cast<size_t>(size)) {}
    char *data() { return buf.data(); }
    std::string text() const { return std::string(buf.data()); }
    std::vector<char> buf;
};

TEST(FormatterWidths, PaddingFitsTheDestinationNotAnInnerBuffer)
{
    LogCapture log;
    const int widths[] = {79, 80, 81, 90, 4000};
    const int sizes[] = {4200, 16};
    for (int size : sizes) {
        for (int w : widths) {
            SCOPED_TRACE("width " + std::to_string(w) + " size " + std::to_string(size));
            bool fits = w + 2 <= size;  // the padded number, "|" and the terminating zero

            // Converter: right-aligned in the width, which is capped by the size.
            Dest d(size);
            int n = dec2str(d.data(), size, 5, w, ' ');
            if (w < size) {
                EXPECT_EQ(n, w);
                EXPECT_EQ(d.text(), std::string(w - 1, ' ') + "5");
            } else {
                EXPECT_EQ(n, size);
                EXPECT_EQ(d.text(), std::string(size - 1, ' '));
            }
            Dest s(size);
            n = sdec2str(s.data(), size, -7, w, '0');
            if (w < size)
                EXPECT_EQ(s.text(), "-" + std::string(w - 2, '0') + "7");
            else
                EXPECT_EQ(s.text(), "-" + std::string(size - 2, '0'));

            // Formatter, plain and extended directives: a width not smaller than the room
            // left is an overflow, anything else is padded whole.
            struct Form {
                std::string form;
                std::string body;  // the text of the width-w directive
                std::string tail;
                bool wide;  // a 64-bit argument
            };
            const Form forms[] = {
                {"%" + std::to_string(w) + "d|", std::string(w - 1, ' ') + "5", "|", false},
                {"%0" + std::to_string(w) + "d|", std::string(w - 1, '0') + "5", "|", false},
                {"%[" + std::to_string(w) + "]4|", std::string(w - 1, ' ') + "5", "|", false},
                {"%[0" + std::to_string(w) + "x]8|", std::string(w - 1, '0') + "5", "|", true},
                {"%[" + std::to_string(w) + ".2]4|", std::string(w - 3, '0') + ".05", "|", false},
            };
            for (const Form &f : forms) {
                SCOPED_TRACE(f.form);
                log.lines.clear();
                Dest o(size);
                int rc = f.wide ? zevsnprintf(o.data(), size, f.form.c_str(), uint64_t{5})
                             : zevsnprintf(o.data(), size, f.form.c_str(), 5);
                if (fits) {
                    EXPECT_EQ(o.text(), f.body + f.tail);
                    EXPECT_EQ(rc, static_cast<int>(f.body.size() + f.tail.size()));
                    EXPECT_TRUE(log.with("LIBU-320-W").empty());
                } else {
                    EXPECT_EQ(rc, size);
                    EXPECT_LT(o.text().size(), static_cast<size_t>(size));
                    EXPECT_EQ(log.with("LIBU-320-W").size(), 1u);
                }
            }
        }
    }
}

TEST(FormatterWidths, SixtyFourBitConvertersKeepTheirContract)
{
    struct Row {
        int size, width;
        std::string text;
        int rc;
    };
    const Row rows[] = {
        {4200, 4000, std::string(3984, ' ') + "ffffffffffffffff", 4000},
        {40, 81, std::string(24, ' ') + std::string(15, 'f'), 40},  // width capped at 40, zero at the end
        {8, 0, "fffffff", 7},                                          // the lowest digits dropped
    };
    for (const Row &r : rows) {
        Dest d(r.size);
        EXPECT_EQ(hex2str64(d.data(), r.size, UINT64_MAX, r.width, ' '), r.rc) << r.size << "/" << r.width;
        EXPECT_EQ(d.text(), r.text) << r.size << "/" << r.width;
    }
}

} // namespace
