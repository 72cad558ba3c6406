// The version probe needs one export so that it links as a DLL.
extern "C" __declspec(dllexport) int quillmor_version_probe() { return 1; }
