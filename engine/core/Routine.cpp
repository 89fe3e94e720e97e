/*
 * Resumes a coroutine one step at a time and turns an exception that escapes it into a log entry
 * and a failed state, which its host sees as an ended routine.
 */
#include "engine/core/Routine.h"

#include "engine/core/Log.h"

namespace engine {

bool Routine::MoveNext() {
    if (!handle_ || handle_.done() || failed_) return false;
    handle_.resume();
    if (handle_.promise().error) {
        failed_ = true;
        // Taken out of the promise, so the suspended frame does not keep the exception alive.
        std::exception_ptr error = std::exchange(handle_.promise().error, nullptr);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Log::Exception(std::string("Routine ended by an error: ") + e.what());
        } catch (...) {
            Log::Exception("Routine ended by an unknown error");
        }
        return false;
    }
    return !handle_.done();
}

} // namespace engine
