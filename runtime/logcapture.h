// Messages held back and delivered again: work done once for many uses (a text that
// every system's verification reads) keeps the messages it gave, and each use gets them
// as if it had done the work itself.
#pragma once

#include <string>
#include <vector>

struct log_capture {
    struct record {
        unsigned type;
        char letter;       // the level letter of its code
        std::string text;  // without the prefix
    };
    std::vector<record> records;
    // Told of each record as it is taken, while the state that gave it is still there.
    void (*heard)(const record &r, void *listener) = nullptr;
    void *listener = nullptr;
};

// Until log_capture_end, whatever would reach an output goes to the capture instead; the
// outputs' levels decide as they would for a delivery. One capture at a time on each
// thread; it takes that thread's messages only.
void log_capture_begin(log_capture *capture);
void log_capture_end();
// This thread's capture, null when there is none: a capture taken for a moment gives it back.
log_capture *log_capture_current();
// The captured records delivered in their order, each with a fresh prefix.
void log_replay(const log_capture &capture);
