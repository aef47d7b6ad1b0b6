// Keeps the library target non-empty until the program's own sources land.
namespace veltrane4_build { int placeholder = 0; }
