// A program whose only use is to carry a stamped version block for the version reader's tests.
int main() {
    return 0;
}
