// PLACEHOLDER main: replaced by the real start-up order and main body.
int main()
{
    return 0;
}
