// Entry point of the zantoria program.
int main() { return 0; }
