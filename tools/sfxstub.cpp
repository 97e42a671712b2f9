// The smallest real Windows program to put in front of an archive as a self-extracting stub. It only says
// what it is: the interoperability tests check that the archive behind it stays readable.

#include <windows.h>

#include <cstdio>

int wmain()
{
    std::printf("Zorvane self-extracting stub: this program carries an archive\n");
    return 0;
}
