// A program for the tests to start: "exit N" ends with exit code N; "wait NAME" signals the event
// NAME_alive and then runs until the event NAME_quit is set (at most 60 s), so a test can see it outlive a
// wait and still end it without killing anything.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0)
        return std::atoi(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "wait") == 0) {
        std::string name = argv[2];
        HANDLE alive = CreateEventA(nullptr, TRUE, TRUE, (name + "_alive").c_str());
        HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, (name + "_quit").c_str());
        WaitForSingleObject(quit, 60000);
        CloseHandle(quit);
        CloseHandle(alive);
        return 0;
    }
    return 2;
}
