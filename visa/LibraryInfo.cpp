// Identity of the VISA library, for version texts.
extern "C++" const char* QeVisaLibraryName() {
    return "QEVISA32";
}
