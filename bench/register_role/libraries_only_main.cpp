// SPDX-License-Identifier: GPL-3.0-or-later
// Does nothing: loading the program's shared libraries is all this process costs.
int main() {
  return 0;
}
