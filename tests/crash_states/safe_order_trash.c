/* A reference for the crash-state harness, not a trash: per item it writes the record, makes
 * the record and info/ durable (fsync of each), and only then renames the item into files/; at
 * the end it fsyncs each folder the items left, then files/ (without the first, btrfs's log
 * replay shows an item both in its folder and in files/). Every crash state of a run of it must
 * pass. With --no-sync it skips the fsyncs, which is the order of a trash without syncs, and
 * the harness must find faulty states. Correct only for the harness's own lists: absolute paths
 * on one file system, in at most MOST_FOLDERS folders.
 *
 *   cc -O2 -o /tmp/safe_order_trash tests/crash_states/safe_order_trash.c
 *   tests/crash_states/crash_states.py /tmp/safe_order_trash [--no-sync]
 *
 * usage: safe_order_trash [--no-sync] LIST (the trash is $XDG_DATA_HOME/Trash) */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { MOST_FOLDERS = 64 };

/* Notes the folder of the item at path among those left, unless it is noted already. */
static void note_folder_left(const char* path, char left[][PATH_MAX], int* count) {
  const size_t length = (size_t)(strrchr(path, '/') - path);
  for (int i = 0; i < *count; ++i) {
    if (strlen(left[i]) == length && strncmp(left[i], path, length) == 0) return;
  }
  if (*count == MOST_FOLDERS) return;
  snprintf(left[*count], PATH_MAX, "%.*s", (int)length, path);
  ++*count;
}

/* fsync of each folder left: 0, or -1 when one failed. */
static int sync_folders_left(char left[][PATH_MAX], int count) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    const int fd = open(left[i], O_RDONLY | O_DIRECTORY);
    if (fd < 0 || fsync(fd) != 0) status = -1;
    if (fd >= 0) close(fd);
  }
  return status;
}

static int open_folder(const char* parent, const char* name) {
  char path[PATH_MAX];
  snprintf(path, sizeof path, "%s/%s", parent, name);
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return -1;
  return open(path, O_RDONLY | O_DIRECTORY);
}

/* Creates the item's record under a name free in info/; returns its descriptor, and the name
 * in name. */
static int create_record(int info, const char* base, unsigned long index, char* name,
                         size_t name_size) {
  char record_name[PATH_MAX + 64];
  snprintf(name, name_size, "%s", base);
  snprintf(record_name, sizeof record_name, "%s.trashinfo", name);
  int fd = openat(info, record_name, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    snprintf(name, name_size, "%s.%lu", base, index);
    snprintf(record_name, sizeof record_name, "%s.trashinfo", name);
    fd = openat(info, record_name, O_WRONLY | O_CREAT | O_EXCL, 0600);
  }
  return fd;
}

int main(int argc, char** argv) {
  const char* data_home = getenv("XDG_DATA_HOME");
  const int sync_records = !(argc == 3 && strcmp(argv[1], "--no-sync") == 0);
  if (argc != 3 - sync_records || !data_home) return 64;
  FILE* list = fopen(argv[argc - 1], "r");
  if (!list) return 2;
  const int trash = open_folder(data_home, "Trash");
  char trash_path[PATH_MAX];
  snprintf(trash_path, sizeof trash_path, "%s/Trash", data_home);
  const int files = open_folder(trash_path, "files");
  const int info = open_folder(trash_path, "info");
  if (trash < 0 || files < 0 || info < 0) return 1;

  char date[32];
  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);

  static char left[MOST_FOLDERS][PATH_MAX];
  int folders_left = 0;
  char line[PATH_MAX], name[PATH_MAX + 32], record[2 * PATH_MAX];
  unsigned long index = 0;
  int status = 0;
  while (fgets(line, sizeof line, list)) {
    line[strcspn(line, "\n")] = '\0';
    if (!line[0]) continue;
    const char* base = strrchr(line, '/');
    base = base ? base + 1 : line;
    const int fd = create_record(info, base, ++index, name, sizeof name);
    if (fd < 0) {
      status = 1;
      continue;
    }
    const int length =
        snprintf(record, sizeof record, "[Trash Info]\nPath=%s\nDeletionDate=%s\n", line, date);
    int written = write(fd, record, (size_t)length) == length;
    if (sync_records) written = written && fsync(fd) == 0 && fsync(info) == 0;
    close(fd);
    if (!written || renameat(AT_FDCWD, line, files, name) != 0) {
      status = 1;
    } else {
      note_folder_left(line, left, &folders_left);
    }
  }
  if (sync_records && (sync_folders_left(left, folders_left) != 0 || fsync(files) != 0)) {
    status = 1;
  }
  return status;
}
