// Does nothing: loading the program's shared libraries is all this process costs.
int main() {
  return 0;
}
