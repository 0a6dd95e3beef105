// The integrator's build options become definitions in the compiled code, so
// configuring accepts only the byte lists they stand for: anything that
// could carry other code or other definitions stops the configuration.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct OptionCase {
  const char *Name;
  const char *Option;
  const char *Value;
  const char *Definitions; // what the driver code is compiled with; NULL: refused
};

const OptionCase OptionCases[] = {
    {"first key", "PMIC_V0_AUX_KEY1", "0x12,0xAB",
     "PMIC_V0_AUX_KEY1=0x12,0xAB;PMIC_V0_AUX_KEY2=0x00,0x00,0x00,0x00"},
    {"second key", "PMIC_V0_AUX_KEY2", "0x01,0x02,0x0c,0xFF",
     "PMIC_V0_AUX_KEY1=0x00,0x00;PMIC_V0_AUX_KEY2=0x01,0x02,0x0c,0xFF"},
    {"one byte short", "PMIC_V0_AUX_KEY1", "0x12", NULL},
    {"one byte over", "PMIC_V0_AUX_KEY2", "0x01,0x02,0x03,0x04,0x05", NULL},
    {"decimal", "PMIC_V0_AUX_KEY1", "18,52", NULL},
    {"three digits", "PMIC_V0_AUX_KEY1", "0x123,0x34", NULL},
    {"a space", "PMIC_V0_AUX_KEY1", "0x12, 0x34", NULL},
    {"an expression", "PMIC_V0_AUX_KEY1", "0x12,0x34+1", NULL},
    {"closing the initialiser", "PMIC_V0_AUX_KEY1", "0x12,0x34};int X={0", NULL},
    {"a second line", "PMIC_V0_AUX_KEY1", "0x12,0x34\n#define X", NULL},
    {"a second definition", "PMIC_V0_AUX_KEY1", "0x12,0x34;X=1", NULL},
    {"a generator expression", "PMIC_V0_AUX_KEY1", "$<1:0x12,0x34>", NULL},
};

// A project that reads the options as the driver's build does and records
// the definitions they give.
fs::path WriteProbeProject (const fs::path &Directory) {
  fs::path Source = Directory / "probe";
  fs::create_directories (Source);
  std::ofstream (Source / "CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.20)\n"
      << "project(BuildOptionsProbe NONE)\n"
      << "include(" << PMIC_SOURCE_DIR << "/cmake/DriverOptions.cmake)\n"
      << "file(WRITE ${CMAKE_BINARY_DIR}/definitions.txt \"${PMIC_DRIVER_DEFINITIONS}\")\n";
  return Source;
}

// Runs cmake with Arguments, its output (both streams) into Output; the
// exit status.
int RunCmake (std::vector<std::string> Arguments, const fs::path &Output = "/dev/null") {
  Arguments.insert (Arguments.begin (), PMIC_CMAKE);
  std::vector<char *> Argv;
  for (std::string &Argument : Arguments) {
    Argv.push_back (Argument.data ());
  }
  Argv.push_back (nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init (&Actions);
  posix_spawn_file_actions_addopen (&Actions, 1, Output.c_str (), O_WRONLY | O_CREAT | O_TRUNC,
                                    0644);
  posix_spawn_file_actions_adddup2 (&Actions, 1, 2);
  pid_t Child = 0;
  int Spawned = posix_spawn (&Child, Argv[0], &Actions, nullptr, Argv.data (), environ);
  posix_spawn_file_actions_destroy (&Actions);
  if (Spawned != 0) {
    return -1;
  }
  int Status = 0;
  waitpid (Child, &Status, 0);
  return WIFEXITED (Status) ? WEXITSTATUS (Status) : -1;
}

// Configures the probe with the option settings given; the exit status.
int Configure (const fs::path &Source, const fs::path &Binary,
               const std::vector<std::string> &Settings, const fs::path &Output = "/dev/null") {
  std::vector<std::string> Arguments = {"-S", Source.string (), "-B", Binary.string ()};
  for (const std::string &Setting : Settings) {
    Arguments.push_back ("-D" + Setting);
  }
  return RunCmake (Arguments, Output);
}

std::string ReadFile (const fs::path &Path) {
  std::ifstream File (Path);
  return std::string ((std::istreambuf_iterator<char> (File)), std::istreambuf_iterator<char> ());
}

} // namespace

TEST (BuildOptions, OnlyByteListsBecomeDefinitions) {
  char Template[] = "/tmp/pmic-build-options-XXXXXX";
  ASSERT_NE (mkdtemp (Template), nullptr);
  fs::path Directory (Template);
  fs::path Source = WriteProbeProject (Directory);
  for (const auto &Case : OptionCases) {
    SCOPED_TRACE (Case.Name);
    fs::path Binary = Directory / "build";
    fs::remove_all (Binary);
    int Status = Configure (Source, Binary, {std::string (Case.Option) + "=" + Case.Value});
    if (Case.Definitions == NULL) {
      EXPECT_NE (Status, 0);
      EXPECT_FALSE (fs::exists (Binary / "definitions.txt"));
      continue;
    }
    ASSERT_EQ (Status, 0);
    std::ifstream Recorded (Binary / "definitions.txt");
    std::string Definitions ((std::istreambuf_iterator<char> (Recorded)),
                             std::istreambuf_iterator<char> ());
    EXPECT_EQ (Definitions, Case.Definitions);
  }
  fs::remove_all (Directory);
}

// Zero keys are placeholders that open nothing: configuring says so, and
// so does the line the build prints with the image's size.
TEST (BuildOptions, PlaceholderKeysAreWarnedAbout) {
  const struct {
    const char *Name;
    std::vector<std::string> Settings;
    bool Warned;
  } Cases[] = {
      {"defaults", {}, true},
      {"first key zero", {"PMIC_V0_AUX_KEY2=0x01,0x02,0x03,0x04"}, true},
      {"second key zero in short form",
       {"PMIC_V0_AUX_KEY1=0x12,0x34", "PMIC_V0_AUX_KEY2=0x0,0x00,0X0,0x00"},
       true},
      {"both keys set",
       {"PMIC_V0_AUX_KEY1=0x12,0x00", "PMIC_V0_AUX_KEY2=0x00,0x00,0x00,0x04"},
       false},
  };
  char Template[] = "/tmp/pmic-build-options-XXXXXX";
  ASSERT_NE (mkdtemp (Template), nullptr);
  fs::path Directory (Template);
  fs::path Source = WriteProbeProject (Directory);
  fs::path Output = Directory / "output.txt";
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    fs::remove_all (Directory / "build");
    ASSERT_EQ (Configure (Source, Directory / "build", Case.Settings, Output), 0);
    std::string Text = ReadFile (Output);
    EXPECT_EQ (Text.find ("CMake Warning") != std::string::npos, Case.Warned) << Text;
    EXPECT_EQ (Text.find ("placeholder access keys") != std::string::npos, Case.Warned) << Text;
  }
  for (bool Placeholder : {true, false}) {
    ASSERT_EQ (RunCmake ({std::string ("-DPLACEHOLDER_KEYS=") + (Placeholder ? "ON" : "OFF"), "-P",
                          PMIC_SOURCE_DIR "/cmake/PlaceholderKeys.cmake"},
                         Output),
               0);
    std::string Text = ReadFile (Output);
    EXPECT_EQ (Text.find ("PmicNvramDxe.efi: built with the placeholder access keys") !=
                   std::string::npos,
               Placeholder)
        << Text;
  }
  fs::remove_all (Directory);
}

// The image is compiled with the options the host build was configured with.
#define PMIC_OPTION_TEXT(...) #__VA_ARGS__
#define PMIC_OPTION_VALUE(Option) PMIC_OPTION_TEXT (Option)

TEST (BuildOptions, TheImageIsCompiledWithTheSameOptions) {
  std::ifstream Commands (fs::path (PMIC_IMAGE).parent_path () / "compile_commands.json");
  ASSERT_TRUE (Commands.good ());
  std::string Text ((std::istreambuf_iterator<char> (Commands)), std::istreambuf_iterator<char> ());
  size_t Source = Text.find ("variant0/Variant0Protected.cpp");
  ASSERT_NE (Source, std::string::npos);
  size_t Start = Text.rfind ("\"command\"", Source);
  size_t End = Text.find ('\n', Start);
  ASSERT_NE (Start, std::string::npos);
  std::string Command = Text.substr (Start, End - Start);
  for (const std::string Definition :
       {"-DPMIC_V0_AUX_KEY1=" PMIC_OPTION_VALUE (PMIC_V0_AUX_KEY1),
        "-DPMIC_V0_AUX_KEY2=" PMIC_OPTION_VALUE (PMIC_V0_AUX_KEY2)}) {
    EXPECT_NE (Command.find (Definition + " "), std::string::npos) << Definition << "\n" << Command;
  }
}
