// Makes the global nothrow operator new fail on request, to show what a string does when the
// heap cannot supply a buffer.
#pragma once

class FailingNothrowNew {
 public:
  // Fails the nth nothrow allocation from now (0 is the next one); with andAfter, every later
  // one too. Failing stops when the object goes.
  explicit FailingNothrowNew(int nth, bool andAfter = false);
  ~FailingNothrowNew();
  FailingNothrowNew(const FailingNothrowNew&) = delete;
  FailingNothrowNew& operator=(const FailingNothrowNew&) = delete;

  // False where a memory checker (valgrind) has put its own allocator in place of this one.
  static bool Works();

  // Whether an allocation was refused, and how many were asked for meanwhile.
  bool Refused() const;
  int Requests() const;
};
