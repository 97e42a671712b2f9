// A library with nothing in it: the module path tests copy it below a long folder and load it there.

extern "C" __declspec(dllexport) int ZvProbe()
{
    return 1;
}
