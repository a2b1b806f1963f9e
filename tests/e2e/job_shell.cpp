// SPDX-License-Identifier: GPL-2.0-or-later
// A shell's job control and nothing else: `job_shell PROGRAM [ARG...]` runs
// the program as a job, in a process group of its own in the terminal's
// foreground, under this process in the same session, so that a stop is a
// real stop (the group is not orphaned). When the job stops, the terminal
// comes back here and "[job stopped by signal N]" is written on it; a line
// typed then ("fg" and Enter) puts the job in the foreground again and
// continues it. The job's pid is left in job.pid, its exit code is this
// one's.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

void Say(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs("usage: job_shell PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  // As a shell: the terminal is handed to the job and taken back from the
  // background.
  signal(SIGTTOU, SIG_IGN);
  const pid_t job = fork();
  if (job < 0) return 126;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  // Both sides, whichever comes first: the job must not read before the
  // terminal is its.
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  if (FILE* file = std::fopen("job.pid", "w")) {
    std::fprintf(file, "%d\n", static_cast<int>(job));
    std::fclose(file);
  }
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return 125;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (!WIFSTOPPED(status)) continue;
    tcsetpgrp(STDIN_FILENO, getpgrp());
    Say("[job stopped by signal " + std::to_string(WSTOPSIG(status)) + "]\n");
    char line[256];
    ssize_t got;
    while ((got = read(STDIN_FILENO, line, sizeof line)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return 124;
    tcsetpgrp(STDIN_FILENO, job);
    kill(-job, SIGCONT);
  }
}
