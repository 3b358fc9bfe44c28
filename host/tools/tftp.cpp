// The device's TFTP client is busybox's applet; the host has busybox too.
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    std::vector<char *> args{const_cast<char *>("busybox"), const_cast<char *>("tftp")};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("busybox", args.data());
    std::perror("tftp: busybox");
    return 127;
}
