#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The result also goes to a file: the virtual desktop that runs us does not pass our exit code on.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (const char* resultFile = getenv("OSTRILAN_GUI_RESULT")) {
        if (FILE* file = fopen(resultFile, "w")) {
            fprintf(file, "%d\n", result);
            fclose(file);
        }
    }
    return result;
}
