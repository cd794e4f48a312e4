// What a start-up step tells the run: carry on, or stop with an exit code.
//
// The configuration readers never end the process themselves; they write
// their message and return a stop, and the run turns it into the exit code.
#ifndef ZANTORIA_DRIVER_OUTCOME_H_
#define ZANTORIA_DRIVER_OUTCOME_H_

namespace zantoria {

class Outcome {
 public:
  static Outcome Continue() { return Outcome(false, 0); }
  static Outcome Stop(int exit_code) { return Outcome(true, exit_code); }

  bool ok() const { return !stop_; }
  // The exit code of a stop (0 when carrying on).
  int exit_code() const { return exit_code_; }

 private:
  Outcome(bool stop, int exit_code) : stop_(stop), exit_code_(exit_code) {}

  bool stop_;
  int exit_code_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_OUTCOME_H_
