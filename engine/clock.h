// The local time, for the operation log's records.
#pragma once

namespace fendrill {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

// The system's clock in the local time zone. Provided by the platform.
Clock& SystemClock();

}  // namespace fendrill
