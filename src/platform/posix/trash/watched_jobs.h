// Jobs run off the calling thread and watched, so that a file system that stops answering (a
// FUSE server that hangs, a hard NFS mount whose server is gone) cannot keep the caller from
// answering its own caller: a job none of whose system calls has answered for a while is given
// up on, and the jobs after it go on without it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace trash {

// How long a job may go without an answer to any of its system calls before it is given up on:
// far longer than a disk or a network that still works takes for one call.
inline constexpr std::chrono::milliseconds kAnswerTimeout{5000};

// Calls job(i) for each i below count, in order, on a thread of its own, and answers which jobs
// were given up on: those none of whose calls (system_calls.h) answered for silence. A job given
// up on is left to its thread, blocked in the kernel, where a FUSE or NFS wait ends when the
// process ends; the jobs after it go on, on a new thread. So a job must own, or share, what it
// touches, since it may outlive this call, and the caller reads only the results of jobs not
// given up on. When no thread can be started, the jobs run on this thread, unwatched.
std::vector<bool> run_watched(std::size_t count, const std::function<void(std::size_t)>& job,
                              std::chrono::milliseconds silence = kAnswerTimeout);

}  // namespace trash
