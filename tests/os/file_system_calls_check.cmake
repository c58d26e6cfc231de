# Checks that no folder above os/ touches files, folders or their names itself: every such call
# goes through os/, and there through the table of calls that tests replace (so that a failure can
# be made to happen, also where the tests run as root). Only the table itself and the change
# watch (inotify, and the wake-up descriptor it owns) call the system directly. Comments and
# string literals are left out of the search.
# Run as: cmake -DSOURCE_DIR=<tree> -P <this>
cmake_minimum_required(VERSION 3.25)

set(product_folders engine settings cli view dialogs app os)
set(direct_callers os/system_calls.cpp os/change_watch.cpp)

# The system's calls and C library functions on files, folders and names (memory maps of no file,
# and descriptor flags, are not among them).
set(calls
    open openat openat2 creat close read pread pread64 readv preadv write pwrite pwrite64 writev
    pwritev stat stat64 fstat fstat64 lstat lstat64 fstatat newfstatat statx lseek lseek64 rename
    renameat renameat2 fsync fdatasync sync_file_range unlink unlinkat link linkat symlink
    symlinkat readlink readlinkat mkdir mkdirat rmdir chmod fchmod fchmodat chown fchown lchown
    fchownat access faccessat euidaccess eaccess realpath canonicalize_file_name flock lockf
    truncate ftruncate mkstemp mkostemp mkdtemp tmpfile mkfifo mknod statfs fstatfs statvfs
    fstatvfs opendir fdopendir readdir readdir64 scandir closedir ftw nftw fopen freopen fdopen
    remove utime utimes utimensat futimens inotify_init inotify_init1 inotify_add_watch
    inotify_rm_watch fanotify_init)
# The std::filesystem functions that look at or change the disk (path arithmetic is free to use).
set(filesystem_calls
    status symlink_status exists is_directory is_regular_file is_symlink is_fifo is_block_file
    is_character_file is_socket is_other is_empty file_size hard_link_count last_write_time
    permissions remove remove_all rename copy copy_file copy_symlink create_directory
    create_directories create_hard_link create_symlink create_directory_symlink read_symlink
    canonical weakly_canonical equivalent resize_file space temp_directory_path)
list(JOIN filesystem_calls "|" filesystem_names)
set(filesystem_pattern
    "(^|[^A-Za-z0-9_])(std::)?(fs|filesystem)::((${filesystem_names})[ \t]*\\(|(recursive_)?directory_iterator)")
# File streams, and Qt's own files and folders (its file names' encoding is free to use).
set(stream_pattern "(^|[^A-Za-z0-9_])(std::)?(i|o)?fstream([^A-Za-z0-9_]|$)|std::filebuf")
set(qt_pattern
    "(^|[^A-Za-z0-9_])Q(File|SaveFile|TemporaryFile|LockFile|DirIterator|FileSystemWatcher|StorageInfo)([^A-Za-z0-9_]|$)")

set(faults "")
set(checked 0)
foreach(folder IN LISTS product_folders)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.cpp")
  list(REMOVE_ITEM files ${direct_callers})
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(READ "${SOURCE_DIR}/${file}" text)
    # Character and string literals emptied, then one list item a line: the code's semicolons,
    # brackets and backslashes would otherwise cut or join the lines of a CMake list.
    string(REGEX REPLACE "'([^'\\\\\n]|\\\\.)+'" "' '" text "${text}")
    string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" text "${text}")
    string(REPLACE "\\" "/" text "${text}")
    string(REPLACE "[" "{" text "${text}")
    string(REPLACE "]" "}" text "${text}")
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    # A call has an argument (close() is a window's); a name the file binds itself (a lambda
    # called read) is its own.
    set(file_calls ${calls})
    string(REGEX MATCHALL "auto[ \t&]+[a-z_0-9]+[ \t]*=" bound "${text}")
    foreach(binding IN LISTS bound)
      string(REGEX REPLACE "^auto[ \t&]+([a-z_0-9]+).*" "\\1" name "${binding}")
      list(REMOVE_ITEM file_calls ${name})
    endforeach()
    list(JOIN file_calls "|" call_names)
    set(call_pattern "(^|[^A-Za-z0-9_.>:])(::)?(${call_names})[ \t]*\\([ \t]*([^) \t]|$)")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*$" "" line "${line}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include.*" "" line "${line}")
      string(REPLACE "QFile::encodeName" "" line "${line}")
      string(REPLACE "QFile::decodeName" "" line "${line}")
      foreach(pattern IN ITEMS call_pattern filesystem_pattern stream_pattern qt_pattern)
        if(line MATCHES "${${pattern}}")
          string(STRIP "${line}" code)
          list(APPEND faults "${file}:${number}: ${code}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR
          "Files, folders and names are reached around the seam (use os/file_io.h and "
          "os/file_system.h, or in os/ the calls of os/system_calls.h):\n"
          "  ${report}")
endif()
message(STATUS "None of ${checked} files calls the file system but through the seam")
