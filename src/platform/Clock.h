#pragma once
// Wall-clock time and the local date: the frame loop turns wall-clock time into ticks.
#include <cstdint>

namespace tv {

struct LocalDateTime {
    int year = 1970, month = 1, day = 1;  // month 1 to 12
    int hour = 0, minute = 0, second = 0;
    int weekday = 4;  // 0 Sunday to 6 Saturday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual double nowMs() = 0;  // milliseconds since 1970, as a real
    virtual LocalDateTime localNow() = 0;
};

}  // namespace tv
