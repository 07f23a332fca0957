#pragma once
// A thread with a stack size of our choosing, run to its end before returning.
#include <cstddef>
#include <functional>
#include <string>

#include "result.h"

namespace pictorn::platform {

// Runs body on a new thread whose stack is exactly stack_size bytes, named name, and
// joins it. Fails with the system's error text when the thread cannot be created.
Result<void> run_joined_thread(std::size_t stack_size, const std::string& name,
                               std::function<void()> body);

}  // namespace pictorn::platform
